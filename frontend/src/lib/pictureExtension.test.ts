import { describe, expect, it } from 'vitest'
import { pictureExtension } from './pictureExtension'

const bytes = (...values: number[]) => new Uint8Array(values)
const text = (s: string) => new TextEncoder().encode(s)
const PNG = bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)
const JPEG = bytes(0xff, 0xd8, 0xff, 0xe0)
const WEBP = text('RIFF\u0010\u0000\u0000\u0000WEBPVP8 ')
const NONE = bytes(1, 2, 3, 4)

describe('pictureExtension', () => {
  it.each([
    ['the name decides', { name: 'Shot.PNG', type: 'image/png' }, JPEG, 'png'],
    ['the last dot', { name: 'a.b.jpeg', type: '' }, NONE, 'jpeg'],
    ['no extension: a PNG by its bytes', { name: 'image', type: '' }, PNG, 'png'],
    ['no extension: a JPEG by its bytes, whatever the type says', { name: 'image', type: 'image/png' }, JPEG, 'jpg'],
    ['no extension: WebP', { name: 'clip', type: '' }, WEBP, 'webp'],
    ['no extension: SVG text', { name: 'drawing', type: '' }, text('<?xml version="1.0"?>\n<svg xmlns="x">'), 'svg'],
    ['a trailing dot counts as none', { name: 'trailing.', type: '' }, bytes(0x47, 0x49, 0x46, 0x38, 0x39, 0x61), 'gif'],
    ['unknown bytes: the MIME subtype', { name: 'image', type: 'image/svg+xml' }, NONE, 'svg'],
    ['nothing known: png', { name: 'clip', type: '' }, NONE, 'png'],
  ])('%s', (_name, file, head, ext) => {
    expect(pictureExtension(file, head)).toBe(ext)
  })
})
