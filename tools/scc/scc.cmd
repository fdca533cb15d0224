@echo off
rem scc: the command-line client of revbridge.  Runs scc.jar from this
rem script's folder with the DLLs and revdoctor.exe of that folder, or of
rem the folder named by REVBRIDGE_LIB.  JAVA or JAVA_HOME choose the Java
rem runtime; SCC_JAVA_OPTIONS adds options.  (Names in cmd ignore case, so
rem the script's own variables have a prefix of their own.)
setlocal
set "scc_home=%~dp0"
set "scc_home=%scc_home:~0,-1%"
set "scc_lib=%scc_home%"
if defined REVBRIDGE_LIB set "scc_lib=%REVBRIDGE_LIB%"
set "scc_java=java"
if defined JAVA_HOME set "scc_java=%JAVA_HOME%\bin\java"
if defined JAVA set "scc_java=%JAVA%"
"%scc_java%" %SCC_JAVA_OPTIONS% "-Djava.library.path=%scc_lib%" "-Drevbridge.home=%scc_home%" -jar "%scc_home%\scc.jar" %*
exit /b %ERRORLEVEL%
