/* The one built-in FirmwareImage record: modelId, headerParameter and the
   786432 image bytes, packed with nothing between them. The bytes are taken
   verbatim from the file named at configure time. */
    .section .rdata,"dr"
    .globl _theFirmwareImage
    .p2align 2
_theFirmwareImage:
    .short 0x0580           /* modelId */
    .long  0                /* headerParameter */
    .incbin KDX_FIRMWARE_FILE
