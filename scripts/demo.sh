#!/bin/sh
# Builds the Linux libraries and runs the demo: a sample registry with one
# provider, listed, started and described through the natives from Java.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages $LINUX_PACKAGES

cmake --preset linux >/dev/null
cmake --build --preset linux --target revbridge sample_provider >/dev/null
bin="$PWD/build/linux/bin"
out="$PWD/build/linux/demo"
mkdir -p "$out/registry" "$out/classes"

# The sample registry, in the format provider installers document their entries in.
library="$bin/sample_provider.so"
cat >"$out/registry/sample.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider]
"ProviderRegKey"="Software\\\\Sample\\\\SampleSCC"

[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]
"Sample SCC"="Software\\\\Sample\\\\SampleSCC"

[HKEY_LOCAL_MACHINE\\Software\\Sample\\SampleSCC]
"SCCServerPath"="$library"
REG

javac -d "$out/classes" java/com/obrek/vantae/managedprojects/scci/JavaSCCInterface.java demo/Demo.java
REVBRIDGE_REGISTRY="$out/registry" java -Djava.library.path="$bin" -cp "$out/classes" \
  Demo "$out/trace.log"
