@echo off
rem scc: the command-line client of revbridge.  Runs scc.jar from this
rem script's folder with the DLLs and revdoctor.exe of that folder, or of
rem the folder named by REVBRIDGE_LIB.  JAVA_HOME or JAVA choose the Java
rem runtime; SCC_JAVA_OPTIONS adds options.
setlocal
set "here=%~dp0"
set "here=%here:~0,-1%"
set "lib=%here%"
if defined REVBRIDGE_LIB set "lib=%REVBRIDGE_LIB%"
set "java=java"
if defined JAVA_HOME set "java=%JAVA_HOME%\bin\java"
if defined JAVA set "java=%JAVA%"
"%java%" %SCC_JAVA_OPTIONS% "-Djava.library.path=%lib%" "-Drevbridge.home=%here%" -jar "%here%\scc.jar" %*
exit /b %ERRORLEVEL%
