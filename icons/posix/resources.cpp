// SPDX-License-Identifier: Apache-2.0
// librevicons.so carries the compiled resource stream revicons.res, byte for
// byte, in the read-only section ".rsrc_res": the 32-byte empty header,
// then each resource's header and data, as windres writes a .res file.  A
// reader finds the section by name in the file's section table (for
// instance `objcopy -O binary --only-section=.rsrc_res librevicons.so
// revicons.res`).  The library defines no symbol and runs no code.
asm(".pushsection .rsrc_res, \"a\"\n"
    ".balign 4\n"
    ".incbin \"revicons.res\"\n"
    ".popsection\n");
