; Tockwise's installer for Windows: for the user who runs it, without
; administrator rights, into %LOCALAPPDATA%\Programs\Tockwise, with a
; Start-menu entry and an uninstaller listed in Apps & features. /S installs
; (and the uninstaller's /S removes) silently. scripts/windows.sh package
; makes it with makensis, handing over:
;   VERSION  the program's version (the project's, from CMake)
;   STAGE    the folder to install: the program and what it loads
;   ICON     tockwise.ico
;   FILES    an include file with the uninstaller's Delete and RMDir lines
;            for exactly what STAGE holds
;   OUTFILE  the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tockwise"

Name "Tockwise ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tockwise"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Tockwise"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Tockwise ${VERSION} installer"
VIAddVersionKey /LANG=0 "CompanyName" "Tockwise developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "GNU General Public License, version 3"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tockwise"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tockwise.lnk" "$INSTDIR\tockwise.exe" "" "$INSTDIR\tockwise.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tockwise"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tockwise.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tockwise developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as Apps & features reads it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put there and nothing else: a folder the user
; chose that held files of their own keeps them. The settings in
; %APPDATA%\Tockwise are the user's and stay.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Tockwise.lnk"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
