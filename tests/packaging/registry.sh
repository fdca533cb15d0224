# SPDX-License-Identifier: Apache-2.0
# Sourced by the packaging test scripts.
# write_registry DIR PROVIDER: a registry folder with one provider, the
# library PROVIDER, under the display name "Packaged".
write_registry() {
  mkdir -p "$1"
  cat >"$1/packaged.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\Software\\SourceCodeControlProvider\\InstalledSCCProviders]
"Packaged"="Software\\\\RevbridgeTests\\\\Packaged"

[HKEY_LOCAL_MACHINE\\Software\\RevbridgeTests\\Packaged]
"SCCServerPath"="$2"
REG
}
