// The extension a pasted, dropped or picked picture is stored with. A picture from the clipboard
// often has a made-up name without one ("image"), so its own first bytes decide next.

import { pictureTypeOfBytes } from './pictureBytes'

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
