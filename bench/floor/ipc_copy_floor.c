/* The least work an engine's IPC does to carry a large message from one
 * process to another when every message larger than a few KiB goes through
 * shared memory made for it: for each piece, the sender creates a memory
 * file, sizes and maps it, copies the piece in and unmaps it; the receiver
 * maps it read-only, copies the piece out into its own (already touched)
 * buffer, unmaps and closes it. Both sides run here in one thread, so the
 * figure has no scheduling, no serialisation and no page code in it: what
 * is left is the price of fresh shared pages and two copies. Each side's
 * share is timed too: with the two processes on two CPUs at once, a pass
 * could take no less than the larger share.
 *
 * It also times writing 32 MiB into freshly mapped anonymous memory (4 KiB
 * pages, then with huge pages asked for) beside rewriting memory already
 * touched, which is what a fresh page costs on this machine.
 *
 * Usage: ipc_copy_floor [REPETITIONS]   (default 5; prints JSON)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#define TOTAL (32u * 1024 * 1024)
#define MAX_REPETITIONS 50

static const size_t PIECES[] = {256u * 1024, 1024u * 1024, 4u * 1024 * 1024};
#define PIECE_COUNT (sizeof PIECES / sizeof PIECES[0])

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void die(const char *what) {
    fprintf(stderr, "ipc_copy_floor: %s: %s\n", what, strerror(errno));
    exit(1);
}

static double mib_s(double ms) { return (double)TOTAL / (1024.0 * 1024.0) / (ms / 1e3); }

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(const double *values, int n) {
    double sorted[MAX_REPETITIONS];
    memcpy(sorted, values, (size_t)n * sizeof *values);
    qsort(sorted, (size_t)n, sizeof *sorted, by_value);
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

/* A buffer whose pages are all present, so that copying into it costs only the copy. */
static unsigned char *warm_buffer(void) {
    unsigned char *buffer = malloc(TOTAL);
    if (!buffer) die("malloc");
    memset(buffer, 0, TOTAL);
    return buffer;
}

/* One pass of the whole 32 MiB, piece by piece, as sender then receiver; in ms, and each side's share. */
static double shared_memory_pass(const unsigned char *source, unsigned char *target, size_t piece,
                                 double *sender_ms, double *receiver_ms) {
    const double started = now_ms();
    *sender_ms = *receiver_ms = 0;
    for (size_t offset = 0; offset < TOTAL; offset += piece) {
        const double sending = now_ms();
        const size_t length = TOTAL - offset < piece ? TOTAL - offset : piece;
        const int fd = memfd_create("ipc-copy-floor", MFD_CLOEXEC);
        if (fd < 0) die("memfd_create");
        if (ftruncate(fd, (off_t)length) != 0) die("ftruncate");
        void *out = mmap(NULL, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (out == MAP_FAILED) die("mmap for writing");
        memcpy(out, source + offset, length);
        munmap(out, length);
        const double receiving = now_ms();
        *sender_ms += receiving - sending;

        void *in = mmap(NULL, length, PROT_READ, MAP_SHARED, fd, 0);
        if (in == MAP_FAILED) die("mmap for reading");
        memcpy(target + offset, in, length);
        munmap(in, length);
        close(fd);
        *receiver_ms += now_ms() - receiving;
    }
    return now_ms() - started;
}

/* The bytes are read back, so the writes cannot be left out and the page count is real. */
static unsigned long touch_sum(const unsigned char *buffer) {
    unsigned long sum = 0;
    for (size_t i = 0; i < TOTAL; i += 4096) sum += buffer[i];
    return sum;
}

/* Writing 32 MiB of fresh anonymous memory (huge pages asked for or not), then rewriting it; in ms. */
static void fresh_anonymous(int huge, double *fresh_ms, double *warm_ms, unsigned long *sum) {
    unsigned char *memory = mmap(NULL, TOTAL, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) die("mmap anonymous");
    if (huge) madvise(memory, TOTAL, MADV_HUGEPAGE);
    double started = now_ms();
    memset(memory, 1, TOTAL);
    *fresh_ms = now_ms() - started;
    started = now_ms();
    memset(memory, 2, TOTAL);
    *warm_ms = now_ms() - started;
    *sum += touch_sum(memory);
    munmap(memory, TOTAL);
}

int main(int argc, char **argv) {
    int repetitions = argc > 1 ? atoi(argv[1]) : 5;
    if (argc > 2 || repetitions < 1 || repetitions > MAX_REPETITIONS) {
        fprintf(stderr, "usage: %s [REPETITIONS 1-%d]\n", argv[0], MAX_REPETITIONS);
        return 2;
    }
    unsigned char *source = warm_buffer();
    unsigned char *target = warm_buffer();
    for (size_t i = 0; i < TOTAL; i++) source[i] = (unsigned char)(i * 2654435761u >> 13);

    double piece_medians[PIECE_COUNT], two_cpu_medians[PIECE_COUNT];
    double piece_samples[PIECE_COUNT][MAX_REPETITIONS], two_cpu_samples[PIECE_COUNT][MAX_REPETITIONS];
    double sender_ms, receiver_ms;
    /* One unmeasured pass first; then the piece sizes take turns, so a burst of load falls on all of them. */
    shared_memory_pass(source, target, PIECES[0], &sender_ms, &receiver_ms);
    for (int r = 0; r < repetitions; r++) {
        for (size_t p = 0; p < PIECE_COUNT; p++) {
            memset(target, 0, TOTAL);
            piece_samples[p][r] = mib_s(shared_memory_pass(source, target, PIECES[p], &sender_ms, &receiver_ms));
            two_cpu_samples[p][r] = mib_s(sender_ms > receiver_ms ? sender_ms : receiver_ms);
            if (memcmp(source, target, TOTAL) != 0) {
                fprintf(stderr, "ipc_copy_floor: the bytes that came out differ from those that went in\n");
                return 1;
            }
        }
    }
    size_t best = 0;
    for (size_t p = 0; p < PIECE_COUNT; p++) {
        piece_medians[p] = median(piece_samples[p], repetitions);
        two_cpu_medians[p] = median(two_cpu_samples[p], repetitions);
        if (piece_medians[p] > piece_medians[best]) best = p;
    }

    double fresh[MAX_REPETITIONS], huge[MAX_REPETITIONS], warm[MAX_REPETITIONS], ignored;
    unsigned long sum = 0;
    for (int r = 0; r < repetitions; r++) {
        fresh_anonymous(0, &fresh[r], &warm[r], &sum);
        fresh_anonymous(1, &huge[r], &ignored, &sum);
    }
    /* Two mappings a repetition, each page's first byte rewritten to 2. */
    if (sum != 2ul * 2ul * (unsigned long)repetitions * (TOTAL / 4096)) {
        fprintf(stderr, "ipc_copy_floor: the rewritten memory does not hold what was written\n");
        return 1;
    }

    printf("{\"bytes\": %u, \"repetitions\": %d, \"pieces\": [", TOTAL, repetitions);
    for (size_t p = 0; p < PIECE_COUNT; p++) {
        printf("%s{\"piece_kib\": %zu, \"median_mib_s\": %.1f, \"two_cpu_median_mib_s\": %.1f, "
               "\"samples_mib_s\": [", p ? ", " : "", PIECES[p] / 1024, piece_medians[p], two_cpu_medians[p]);
        for (int r = 0; r < repetitions; r++) printf("%s%.1f", r ? ", " : "", piece_samples[p][r]);
        printf("]}");
    }
    const double fresh_ms = median(fresh, repetitions), huge_ms = median(huge, repetitions),
                 warm_ms = median(warm, repetitions);
    printf("], \"best_piece_kib\": %zu, \"best_mib_s\": %.1f, \"best_two_cpu_mib_s\": %.1f,\n",
           PIECES[best] / 1024, piece_medians[best], two_cpu_medians[best]);
    printf(" \"fresh_anonymous_ms\": %.2f, \"fresh_anonymous_mib_s\": %.1f,"
           " \"fresh_huge_pages_ms\": %.2f, \"fresh_huge_pages_mib_s\": %.1f,"
           " \"warm_rewrite_ms\": %.2f, \"warm_rewrite_mib_s\": %.1f}\n",
           fresh_ms, mib_s(fresh_ms), huge_ms, mib_s(huge_ms), warm_ms, mib_s(warm_ms));
    free(source);
    free(target);
    return 0;
}
