; The Windows installer: makensis -DVERSION=<x.y.z> -DPROGRAM=<quelbo.exe> -DSOURCE=<repository>
; -DOUTFILE=<quelbo-setup-x.y.z.exe> packaging/windows/quelbo.nsi (cmake/PackageWindows.cmake).
;
; A per-user installation without administrator rights into %LOCALAPPDATA%\QUELBO: the
; program keeps its settings (config.json) and its updates beside its executable, so the
; folder must be one the user can write. A Start-menu entry starting the program in that
; folder, and an uninstaller registered for the user. The uninstaller removes what the
; installer and the program put there but keeps config.json, unless the user says so:
; interactively it asks, silently (/S) it keeps it unless given /PURGE.
; Tesseract is the user's own: installed into the folder's tesseract\ subfolder (the
; settings' default tesseract_path) or named in config.json; the uninstaller leaves it.

; A 64-bit installer for the 64-bit program (Windows 10 and 11 on x64; Wine without 32-bit
; support runs it too).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define NAME "QUELBO"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\${NAME}"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "QUELBO"
  SetOutPath "$INSTDIR"
  File "/oname=quelbo.exe" "${PROGRAM}"
  SetOutPath "$INSTDIR\templates"
  File "${SOURCE}\templates\*.png"
  SetOutPath "$INSTDIR\templates_result"
  File "${SOURCE}\templates_result\*.png"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut starts the program in its folder (the working folder is the output path).
  CreateShortCut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\quelbo.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quelbo.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; The program's own files: the executable, the one an update moved aside and an
  ; unfinished update download, the templates and the debugging pictures.
  Delete "$INSTDIR\quelbo.exe"
  Delete "$INSTDIR\quelbo.exe.old"
  Delete "$INSTDIR\quelbo.exe.tmp"
  RMDir /r "$INSTDIR\templates"
  RMDir /r "$INSTDIR\templates_result"
  RMDir /r "$INSTDIR\screens"
  RMDir /r "$INSTDIR\debug_blocks"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${If} ${Errors}
    MessageBox MB_YESNO|MB_ICONQUESTION "Also remove your QUELBO settings (config.json)?" /SD IDNO IDNO keep
  ${EndIf}
  Delete "$INSTDIR\config.json"
  keep:
  Delete "$INSTDIR\uninstall.exe"
  ; Removed only when nothing is left in it, such as the settings or the user's Tesseract.
  RMDir "$INSTDIR"
SectionEnd
