/* The one built-in FirmwareImage record: modelId, headerParameter and the
   786432 image bytes, packed with nothing between them. The bytes are taken
   verbatim from the file named at configure time. */
#ifdef __i386__
#define SYM(name) _##name
#else
#define SYM(name) name
#endif
    .section .rdata,"dr"
    .globl SYM(theFirmwareImage)
    .p2align 2
SYM(theFirmwareImage):
    .short 0x0580           /* modelId */
    .long  0                /* headerParameter */
    .incbin KDX_FIRMWARE_FILE

/* The SHA-256 of the image file, as the configure step computed it. */
    .globl SYM(theFirmwareImageSha256)
SYM(theFirmwareImageSha256):
    .byte KDX_FIRMWARE_SHA256_BYTES
