; The Windows installer: a per-user installation, without administrator
; rights, of the program with the web engine's loader beside it, its
; Start-menu shortcut with the application identity, the link scheme and an
; uninstaller that takes all of it away again.
;
; Command line of the installer:
;   (nothing)   asks for the folder, shows its progress, starts the program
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

!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SCHEME_KEY "Software\Classes\${SCHEME}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define UNINSTALLER "desinstalar.exe"
; How long the update waits for the copy that started it to end.
!define WAIT_SECONDS 60

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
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

Page directory PularSePassivo
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\PortugueseBR.nlf"

Function .onInit
  StrCpy $Passivo 0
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

Section
  InitPluginsDir
  File "/oname=$PLUGINSDIR\auxiliar.exe" "${HELPER}"

  ; The copy being updated started this installer just before it ended: its
  ; file cannot be replaced while it runs.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    DetailPrint "Aguardando o ${PRODUCT} encerrar…"
    ExecWait '"$PLUGINSDIR\auxiliar.exe" esperar "$INSTDIR\${EXE}" ${WAIT_SECONDS}'
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${EXE}" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The link scheme, as the program itself writes it at every start.
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${SCHEME}"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\${EXE}",0'
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'

  ; The shortcut carries the identity the program takes at its start, so
  ; that its notifications are shown as the installed application's.
  ExecWait '"$PLUGINSDIR\auxiliar.exe" atalho "${SHORTCUT}" "$INSTDIR\${EXE}" "${IDENTIFIER}"' $0
  ${If} $0 != 0
    DetailPrint "Não foi possível gravar a identidade do aplicativo no atalho; atalho simples criado."
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}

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
SectionEnd

; The program starts with this process's environment, which carries the
; version the update installed.
Function .onInstSuccess
  ${IfNot} ${Silent}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The program in the tray keeps its file: half an uninstallation would
  ; leave a program without its scheme and shortcut, so nothing goes.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\auxiliar.exe" "${HELPER}"
  aberto:
  ExecWait '"$PLUGINSDIR\auxiliar.exe" esperar "$INSTDIR\${EXE}" 3' $0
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
