@echo off
rem SPDX-License-Identifier: Apache-2.0
rem scc: the command-line client of revbridge.  Runs scc.jar from this
rem script's folder with the DLLs and revdoctor.exe of that folder, or of
rem the folder named by REVBRIDGE_LIB.  The Java runtime: JAVA, else
rem JAVA_HOME\bin\java.exe, else java.exe on the PATH; SCC_JAVA_OPTIONS adds
rem options.  (Names in cmd ignore case, so the script's own variables have a
rem prefix of their own.)
setlocal
set "scc_home=%~dp0"
set "scc_home=%scc_home:~0,-1%"
set "scc_lib=%scc_home%"
if defined REVBRIDGE_LIB set "scc_lib=%REVBRIDGE_LIB%"
set "scc_java="
if defined JAVA goto :java_named
if not defined JAVA_HOME goto :java_on_path
if exist "%JAVA_HOME%\bin\java.exe" set "scc_java=%JAVA_HOME%\bin\java.exe"
if defined scc_java goto :run
:java_on_path
for %%j in (java.exe) do set "scc_java=%%~$PATH:j"
if defined scc_java goto :run
if defined JAVA_HOME goto :no_java_home
>&2 echo scc: no Java runtime was found (not as java.exe on the PATH); install one (17 or later), or name it with JAVA_HOME or JAVA.
exit /b 2
:no_java_home
>&2 echo scc: no Java runtime was found (not in JAVA_HOME=%JAVA_HOME%, not as java.exe on the PATH); install one (17 or later), or name it with JAVA_HOME or JAVA.
exit /b 2
:java_named
rem A path, or a program name that the PATH finds (with or without .exe).
if exist "%JAVA%" if not exist "%JAVA%\" set "scc_java=%JAVA%"
if not defined scc_java if exist "%JAVA%.exe" set "scc_java=%JAVA%.exe"
if not defined scc_java for %%j in ("%JAVA%") do set "scc_java=%%~$PATH:j"
if not defined scc_java for %%j in ("%JAVA%.exe") do set "scc_java=%%~$PATH:j"
if defined scc_java goto :run
>&2 echo scc: JAVA names %JAVA%, which is not a program that can be run; set JAVA to the java program of a Java runtime (17 or later), or unset it.
exit /b 2
:run
"%scc_java%" %SCC_JAVA_OPTIONS% "-Djava.library.path=%scc_lib%" "-Drevbridge.home=%scc_home%" -jar "%scc_home%\scc.jar" %*
exit /b %ERRORLEVEL%
