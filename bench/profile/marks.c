/* Time marks of a launch, for profiling by hand (bench/profile/launch_profile.py).
 *
 * Preloaded into the program and, through the environment, into the engine's
 * helper processes. Every line goes to the file named by QUADREL_MARKS as
 * "<CLOCK_MONOTONIC ms> <pid> <tid> <what>", one write(2) per line, so the
 * processes can share the file and the lines line up with the loopback
 * service's arrival times (Python's time.monotonic is the same clock).
 *
 * What it marks:
 * - the engine's release log (WEBKIT_DEBUG channels), which this engine build
 *   sends to the journal only; here it goes to the marks file instead;
 * - a few calls of the UI process on the way to the first load:
 *   gtk_init(_check), webkit_web_view_load_uri, g_application_run,
 *   gtk_widget_show on a toplevel, webkit_web_context_get_default;
 * - the process's entry into main (a constructor) and its exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static int marks_fd = -1;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void mark(const char *fmt, ...) {
    if (marks_fd < 0) return;
    char line[4096];
    int n = snprintf(line, sizeof line, "%.3f %d %ld ", now_ms(), getpid(), (long)syscall(SYS_gettid));
    va_list ap;
    va_start(ap, fmt);
    int m = vsnprintf(line + n, sizeof line - n - 1, fmt, ap);
    va_end(ap);
    if (m < 0) m = 0;
    if (n + m > (int)sizeof line - 2) m = sizeof line - 2 - n;
    for (int i = n; i < n + m; i++)
        if (line[i] == '\n') line[i] = ' ';
    line[n + m] = '\n';
    (void)!write(marks_fd, line, n + m + 1);
}

__attribute__((constructor)) static void start(void) {
    const char *path = getenv("QUADREL_MARKS");
    if (path && *path) marks_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    char exe[512] = "";
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) exe[n] = 0;
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    /* strace -ttt and perf print the wall clock: this lines them up. */
    mark("process-start %s realtime=%.6f", exe, wall.tv_sec + wall.tv_nsec / 1e9);
}

__attribute__((destructor)) static void end(void) { mark("process-exit"); }

/* Moves ap past the arguments one printf format consumes. */
static void skip_arguments(const char *f, va_list *ap) {
    for (; *f; f++) {
        if (*f != '%') continue;
        f++;
        if (*f == '%') continue;
        while (strchr("-+ #0'", *f)) f++;
        if (*f == '*') { (void)va_arg(*ap, int); f++; } else while (*f >= '0' && *f <= '9') f++;
        if (*f == '.') {
            f++;
            if (*f == '*') { (void)va_arg(*ap, int); f++; } else while (*f >= '0' && *f <= '9') f++;
        }
        int longs = 0, big = 0;
        for (;; f++) {
            if (*f == 'l') longs++;
            else if (*f == 'z' || *f == 'j' || *f == 't' || *f == 'q') longs = 2;
            else if (*f == 'L') big = 1;
            else if (*f == 'h') ;
            else break;
        }
        switch (*f) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
                if (longs) (void)va_arg(*ap, long long); else (void)va_arg(*ap, int);
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
                if (big) (void)va_arg(*ap, long double); else (void)va_arg(*ap, double);
                break;
            case 's': case 'p': case 'n': (void)va_arg(*ap, void *); break;
            case 0: return;
            default: break;
        }
    }
}

/* The journal's fields: each format followed by its arguments, a null format
 * at the end. Only MESSAGE and the channel are kept. */
static void journal_fields(const char *format, va_list ap) {
    char message[3000] = "", channel[64] = "";
    va_list args;
    va_copy(args, ap);
    for (const char *f = format; f; f = va_arg(args, const char *)) {
        if (strncmp(f, "MESSAGE=", 8) == 0) {
            va_list copy;
            va_copy(copy, args);
            vsnprintf(message, sizeof message, f + 8, copy);
            va_end(copy);
        } else if (strncmp(f, "WEBKIT_CHANNEL=", 15) == 0) {
            va_list copy;
            va_copy(copy, args);
            vsnprintf(channel, sizeof channel, f + 15, copy);
            va_end(copy);
        }
        skip_arguments(f, &args);
    }
    va_end(args);
    mark("log %s: %s", channel, message);
}

int sd_journal_send_with_location(const char *file, const char *line, const char *func, const char *format, ...) {
    (void)file; (void)line; (void)func;
    va_list ap;
    va_start(ap, format);
    journal_fields(format, ap);
    va_end(ap);
    return 0;
}

int sd_journal_send(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    journal_fields(format, ap);
    va_end(ap);
    return 0;
}

#define NEXT(name) static name##_t *real; if (!real) real = (name##_t *)dlsym(RTLD_NEXT, #name)

typedef struct _GtkWidget GtkWidget;
typedef struct _GApplication GApplication;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef int gboolean;

typedef gboolean gtk_init_check_t(int *, char ***);
gboolean gtk_init_check(int *argc, char ***argv) {
    NEXT(gtk_init_check);
    mark("gtk_init_check begin");
    gboolean ok = real(argc, argv);
    mark("gtk_init_check end");
    return ok;
}

typedef void gtk_init_t(int *, char ***);
void gtk_init(int *argc, char ***argv) {
    NEXT(gtk_init);
    mark("gtk_init begin");
    real(argc, argv);
    mark("gtk_init end");
}

typedef void webkit_web_view_load_uri_t(WebKitWebView *, const char *);
void webkit_web_view_load_uri(WebKitWebView *view, const char *uri) {
    NEXT(webkit_web_view_load_uri);
    mark("load_uri begin %s", uri);
    real(view, uri);
    mark("load_uri end");
}

typedef WebKitWebContext *webkit_web_context_get_default_t(void);
WebKitWebContext *webkit_web_context_get_default(void) {
    NEXT(webkit_web_context_get_default);
    static int once;
    if (!once++) mark("web_context_get_default");
    return real();
}

typedef int g_application_run_t(GApplication *, int, char **);
int g_application_run(GApplication *app, int argc, char **argv) {
    NEXT(g_application_run);
    mark("g_application_run");
    return real(app, argc, argv);
}

typedef void gtk_widget_show_t(GtkWidget *);
typedef int gtk_widget_is_toplevel_t(GtkWidget *);
void gtk_widget_show(GtkWidget *widget) {
    NEXT(gtk_widget_show);
    static gtk_widget_is_toplevel_t *toplevel;
    if (!toplevel) toplevel = (gtk_widget_is_toplevel_t *)dlsym(RTLD_NEXT, "gtk_widget_is_toplevel");
    int top = toplevel && toplevel(widget);
    if (top) mark("show toplevel begin");
    real(widget);
    if (top) mark("show toplevel end");
}

typedef void gtk_widget_show_all_t(GtkWidget *);
void gtk_widget_show_all(GtkWidget *widget) {
    NEXT(gtk_widget_show_all);
    mark("show_all begin");
    real(widget);
    mark("show_all end");
}
