// The documents of the peer benchmark: headings, prose with inline formulas, lists, code, tables,
// display formulas, pictures and diagrams, repeated to the size asked for; and the picture they show.
import fs from 'node:fs'
import zlib from 'node:zlib'

const prose = 'A paragraph of prose with **bold**, *emphasis*, `code`, a [link](https://example.com/) and $e^{i\\pi} + 1 = 0$. '
const unit = (n, picture) =>
  [
    `## Section heading ${n}\n\n`,
    prose.repeat(3) + '\n\n',
    '- first item\n- second item with some words\n- third item\n\n',
    '```js\nfunction add(a, b) {\n  return a + b\n}\n```\n\n',
    '| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n',
    // About every 2.5 KB a display formula; every 5 KB a picture or a diagram, in turn.
    n % 4 === 1 ? '$$\n\\int_0^1 x^2\\,dx = \\frac{1}{3}\n$$\n\n' : '',
    n % 8 === 3 ? `![A picture](${picture})\n\n` : '',
    n % 8 === 7 ? '```mermaid\ngraph LR\n  A[Draft] --> B{Review}\n  B -->|yes| C[Publish]\n  B -->|no| A\n```\n\n' : '',
  ].join('')

export function benchDocument(bytes, picture) {
  let text = '# Benchmark document\n\n'
  for (let n = 0; text.length < bytes; ++n) text += unit(n, picture)
  return text.slice(0, bytes)
}

// CRC-32 of PNG chunks.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})
function crc32(bytes) {
  let c = 0xffffffff
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}
function chunk(type, data) {
  const length = Buffer.alloc(4)
  length.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([length, body, crc])
}

// A 320×180 RGB gradient as a PNG.
export function writePicture(file, width = 320, height = 180) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc((width * 3 + 1) * height)
  for (let y = 0; y < height; ++y) {
    const at = y * (width * 3 + 1)
    for (let x = 0; x < width; ++x) rows.set([(x * 255) / width, (y * 255) / height, 160], at + 1 + x * 3)
  }
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ])
  fs.writeFileSync(file, png)
}
