; The Windows installer: a per-user installation, without administrator
; rights, of the program with the web engine's loader beside it, its
; Start-menu shortcut with the application identity, the link scheme and an
; uninstaller that takes all of it away again.
;
; Command line of the installer:
;   (nothing)   welcome, folder, progress and finish pages; a running copy
;               is named at once and closed when the user agrees; a missing
;               web engine runtime is named with its download page; the
;               finish page starts the program ("Abrir o Quadrel")
;   /passive    shows its progress and asks nothing: the update road. It
;               waits for the copy that started it to end, replaces the
;               files and starts the installed program.
;   /S          silent: no window, and the program is not started
;
; Defined by the build (makensis -D...): PRODUCT, VERSION, VERSION_NUMBERS
; (four numbers), IDENTIFIER, SCHEME, EXE, PROGRAM, LOADER, HELPER, ICON,
; OUTFILE.

!macro REQUIRE NAME
  !ifndef ${NAME}
    !error "${NAME} is not defined: makensis -D${NAME}=..."
  !endif
!macroend
!insertmacro REQUIRE PRODUCT
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE VERSION_NUMBERS
!insertmacro REQUIRE IDENTIFIER
!insertmacro REQUIRE SCHEME
!insertmacro REQUIRE EXE
!insertmacro REQUIRE PROGRAM
!insertmacro REQUIRE LOADER
!insertmacro REQUIRE HELPER
!insertmacro REQUIRE ICON
!insertmacro REQUIRE OUTFILE

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SCHEME_KEY "Software\Classes\${SCHEME}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "desinstalar.exe"
; How long the update waits for the copy that started it to end.
!define WAIT_SECONDS 60
; How long a running copy asked to quit may take.
!define QUIT_SECONDS 20
; The argument with which the running copy is asked to quit, as "Sair" does.
!define QUIT_ARGUMENT "--sair"
; Where the web engine runtime's installation records its version, per
; machine and per user; and its download page, as the program offers it.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; An update goes where the installed copy is.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Orvalis"
; The update key the program inside trusts, which the release tool checks
; its signing key against (tools/release/README.md).
VIAddVersionKey /LANG=0 "UpdateKey" "${UPDATE_KEY}"

Var Passivo
Var SemRuntime

; The program's own icon on the installer, its windows and the uninstaller.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TITLE "Instalação do ${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${PRODUCT} ${VERSION} para o seu usuário, sem pedir permissão de administrador.$\r$\n$\r$\nClique em Próximo para continuar."
!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSePassivo
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE PularSePassivo
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FecharCopiaAberta
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE AntesDoFim
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FimMostrado
!define MUI_FINISHPAGE_TITLE "O ${PRODUCT} está instalado"
!define MUI_FINISHPAGE_TEXT "Clique em Concluir para fechar o instalador."
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION AbrirPrograma
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

Function .onInit
  StrCpy $Passivo 0
  StrCpy $SemRuntime 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/passive" $R1
  ${IfNot} ${Errors}
    StrCpy $Passivo 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function PularSePassivo
  ${If} $Passivo == 1
    Abort
  ${EndIf}
FunctionEnd

Function ExtrairAuxiliar
  SetDetailsPrint none
  InitPluginsDir
  File "/oname=$PLUGINSDIR\auxiliar.exe" "${HELPER}"
  SetDetailsPrint both
FunctionEnd

; $0: 0 when no copy of the installed program runs, after at most $1 seconds.
Function EsperarPrograma
  SetDetailsPrint none
  ExecWait '"$PLUGINSDIR\auxiliar.exe" esperar "$INSTDIR\${EXE}" $1' $0
  SetDetailsPrint both
FunctionEnd

; Leaving the folder page: the program's file cannot be replaced while it
; runs, so a running copy is named at once and, when the user agrees, asked
; to quit through the program's own hand-over to its running copy. Anything
; but a closed program keeps the user on this page.
Function FecharCopiaAberta
  Call ExtrairAuxiliar
  ${IfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  StrCpy $1 1
  Call EsperarPrograma
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONEXCLAMATION \
    "O ${PRODUCT} está aberto e precisa ser fechado para a instalação continuar.$\r$\n$\r$\nFechar o ${PRODUCT} agora?" \
    IDNO aberto
  Exec '"$INSTDIR\${EXE}" ${QUIT_ARGUMENT}'
  StrCpy $1 ${QUIT_SECONDS}
  Call EsperarPrograma
  ${If} $0 == 0
    Return
  ${EndIf}
  aberto:
  StrCpy $1 1
  Call EsperarPrograma
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "O ${PRODUCT} continua aberto. Feche-o (Sair, no menu do ícone da bandeja) e tente de novo." \
    IDRETRY aberto
  Abort
FunctionEnd

; $0: 1 when the web engine runtime is installed, for the machine or the user.
Function RuntimeInstalado
  StrCpy $0 1
  ReadRegStr $1 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    Return
  ${EndIf}
  ReadRegStr $1 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${If} $1 != ""
  ${AndIf} $1 != "0.0.0.0"
    Return
  ${EndIf}
  StrCpy $0 0
FunctionEnd

; Before the finish page: without the runtime the program cannot show
; anything, so the user hears of it here, with its download page, and the
; program is not opened on its own.
Function AntesDoFim
  ${If} $Passivo == 1
    Abort
  ${EndIf}
  Call RuntimeInstalado
  ${If} $0 == 0
    StrCpy $SemRuntime 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION \
      "O ${PRODUCT} precisa do Microsoft Edge WebView2 Runtime, um componente gratuito do Windows que não está instalado neste computador.$\r$\n$\r$\nAbrir a página de download agora?" \
      IDNO fim
    ExecShell "open" "${WEBVIEW2_PAGE}"
    fim:
  ${EndIf}
FunctionEnd

Function FimMostrado
  ${If} $SemRuntime == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

; The program starts with this process's environment, which carries the
; version an update installed.
Function AbrirPrograma
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

Section
  Call ExtrairAuxiliar

  ; The copy being updated started this installer just before it ended: its
  ; file cannot be replaced while it runs. (Asked for on the folder page
  ; when a person runs the installer.)
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    ${If} $Passivo == 1
    ${OrIf} ${Silent}
      DetailPrint "Aguardando o ${PRODUCT} encerrar…"
      StrCpy $1 ${WAIT_SECONDS}
      Call EsperarPrograma
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The link scheme, as the program itself writes it at every start.
  DetailPrint "Registrando os links ${SCHEME}:…"
  SetDetailsPrint none
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${SCHEME}"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
  SetDetailsPrint both

  ; The shortcut carries the identity the program takes at its start, so
  ; that its notifications are shown as the installed application's.
  DetailPrint "Criando o atalho no menu Iniciar…"
  SetDetailsPrint none
  ExecWait '"$PLUGINSDIR\auxiliar.exe" atalho "${SHORTCUT}" "$INSTDIR\${EXE}" "${IDENTIFIER}"' $0
  SetDetailsPrint both
  ${If} $0 != 0
    DetailPrint "Não foi possível gravar a identidade do aplicativo no atalho; atalho simples criado."
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}

  SetDetailsPrint none
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Orvalis"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  SetDetailsPrint both
SectionEnd

; An update starts the program it installed; a person chooses on the
; finish page; a silent installation starts nothing.
Function .onInstSuccess
  ${If} $Passivo == 1
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The program in the tray keeps its file: half an uninstallation would
  ; leave a program without its scheme and shortcut, so nothing goes.
  SetDetailsPrint none
  InitPluginsDir
  File "/oname=$PLUGINSDIR\auxiliar.exe" "${HELPER}"
  aberto:
  ExecWait '"$PLUGINSDIR\auxiliar.exe" esperar "$INSTDIR\${EXE}" 3' $0
  SetDetailsPrint both
  ${If} $0 != 0
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "O ${PRODUCT} está aberto. Feche-o (Sair, no menu do ícone da bandeja) e tente de novo." \
      /SD IDCANCEL IDRETRY aberto
    SetErrorLevel 3
    Abort "O ${PRODUCT} está aberto; nada foi removido."
  ${EndIf}

  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  ; "Iniciar com o Windows", when the program was told to.
  DeleteRegValue HKCU "${RUN_KEY}" "${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
