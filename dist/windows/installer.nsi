; The Windows installer of BGK740L: the programs with Qt's libraries and
; plugins beside them into Program Files, Start-menu entries for the tool
; and its service journal, and an uninstaller. Made by
; scripts/package-windows: makensis -DVERSION=x.y -DSTAGE=<folder> -DOUT=<file>
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define APP "BGK740L"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\${APP}" "InstallDir"
Icon "${STAGE}\bgk740l.ico"
UninstallIcon "${STAGE}\bgk740l.ico"

; Files in use are neither replaced nor removed: while the tool or bgk runs
; (each holds the mutex "BGK740L-running"), the installer and the uninstaller
; ask for it to be closed; run silently (/S) they end with status 3.
!macro REFUSE_WHILE_RUNNING un
Function ${un}refuseWhileRunning
  retry:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "BGK740L-running") p .r0'
    IntPtrCmp $0 0 free
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent refuse
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${APP} или bgk сейчас запущены, и их файлы нельзя заменить. Закройте их и повторите." IDRETRY retry
  refuse:
    SetErrorLevel 3
    Quit
  free:
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
  Call refuseWhileRunning
FunctionEnd

Function un.onInit
  Call un.refuseWhileRunning
FunctionEnd

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\${APP}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\BGK740L.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  CreateDirectory "$SMPROGRAMS\${APP}"
  ; The shortcuts start the programs in no folder of their own: the program
  ; folder is not the user's to write in, and what the user saves goes where
  ; the save dialog says (Documents at first).
  StrCpy $OUTDIR ""
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\BGK740L.exe" "" "$INSTDIR\bgk740l.ico"
  CreateShortcut "$SMPROGRAMS\${APP}\Журнал обслуживания.lnk" "$INSTDIR\BGK740L.exe" "--journal" "$INSTDIR\bgk740l.ico"
  CreateShortcut "$SMPROGRAMS\${APP}\Удалить ${APP}.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\*.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ; Only what the installer put there: the service journal lives in the
  ; user's own folder and stays.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\sqldrivers"
  RMDir /r "$INSTDIR\imageformats"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\bgk740l.ico"
  Delete "$INSTDIR\copyright.txt"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${APP}"
SectionEnd
