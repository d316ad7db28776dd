// The extension a pasted, dropped or picked picture is stored with. A picture from the clipboard
// often has a made-up name without one ("image"), so its own first bytes decide next.

const SIGNATURES: ReadonlyArray<[string, (b: Uint8Array) => boolean]> = [
  ['png', (b) => b[0] === 0x89 && b[1] === 0x50 && b[2] === 0x4e && b[3] === 0x47],
  ['jpg', (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff],
  ['gif', (b) => b[0] === 0x47 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x38],
  ['bmp', (b) => b[0] === 0x42 && b[1] === 0x4d],
  // "RIFF", four bytes of size, "WEBP"
  ['webp', (b) => b[0] === 0x52 && b[1] === 0x49 && b[2] === 0x46 && b[3] === 0x46 && b[8] === 0x57 && b[9] === 0x45 && b[10] === 0x42 && b[11] === 0x50],
  ['svg', (b) => /<svg[\s>]/i.test(new TextDecoder().decode(b.subarray(0, 512)))],
]

// The format the bytes announce, as an extension; null when they announce none of these.
export function pictureTypeOfBytes(bytes: Uint8Array): string | null {
  return SIGNATURES.find(([, matches]) => matches(bytes))?.[0] ?? null
}

// The name's text after its last dot; else what the bytes announce; else the MIME subtype;
// else "png". Lowercased.
export function pictureExtension(file: { name: string; type: string }, bytes: Uint8Array): string {
  const dot = file.name.lastIndexOf('.')
  if (dot >= 0 && dot < file.name.length - 1) return file.name.slice(dot + 1).toLowerCase()
  const sniffed = pictureTypeOfBytes(bytes)
  if (sniffed) return sniffed
  const subtype = file.type.split('/')[1]?.split(/[;+]/)[0]
  return (subtype || 'png').toLowerCase()
}
