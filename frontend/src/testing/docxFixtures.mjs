// Small Word files for the import tests and the Word journeys of the end-to-end tests, made with
// the docx library so that no binary file is committed. Plain JavaScript, so that node runs it
// as it is for the journeys; its types are in docxFixtures.d.mts.
import {
  AlignmentType,
  Document,
  EndnoteReferenceRun,
  ExternalHyperlink,
  FootnoteReferenceRun,
  HeadingLevel,
  ImageRun,
  Packer,
  Paragraph,
  Table,
  TableCell,
  TableRow,
  TextRun,
} from 'docx'
import JSZip from 'jszip'

// A 1×1 PNG.
export const PNG_BYTES = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='),
  (c) => c.charCodeAt(0),
)

const picture = () => new ImageRun({ type: 'png', data: PNG_BYTES, transformation: { width: 12, height: 12 } })

async function pack(doc) {
  return new Uint8Array(await Packer.toArrayBuffer(doc))
}

const cell = (text) => new TableCell({ children: [new Paragraph(text)] })
const styled = (style, text) => new Paragraph({ style, children: [new TextRun(text)] })
// The paragraph styles the quote and code paragraphs name.
const STYLES = { paragraphStyles: ['Quote', 'Code'].map((name) => ({ id: name, name, basedOn: 'Normal', run: {} })) }

// A heading, coloured and centred text, a footnote, a table without a header row (one cell
// empty), a picture, and a script link beside a web link.
export function reportDocx() {
  return pack(
    new Document({
      footnotes: { 1: { children: [new Paragraph('A note.')] } },
      sections: [
        {
          children: [
            new Paragraph({ text: 'Report', heading: HeadingLevel.HEADING_1 }),
            new Paragraph({ children: [new TextRun({ text: 'Red words', color: 'FF0000' }), new FootnoteReferenceRun(1)] }),
            new Paragraph({ alignment: AlignmentType.CENTER, children: [new TextRun({ text: 'Centred', bold: true })] }),
            new Table({
              rows: [new TableRow({ children: [cell('a'), cell('b')] }), new TableRow({ children: [cell('c'), cell('')] })],
            }),
            new Paragraph({ children: [picture()] }),
            new Paragraph({
              children: [
                new ExternalHyperlink({ link: 'javascript:alert(1)', children: [new TextRun('bad link')] }),
                new TextRun(' and '),
                new ExternalHyperlink({ link: 'https://example.org/', children: [new TextRun('good link')] }),
              ],
            }),
          ],
        },
      ],
    }),
  )
}

// A paragraph whose two runs (`text.noted`) carry a footnote and an endnote, two quote
// paragraphs and two code lines, then the paragraphs and tables of `rest`.
function notesDocument(text, rest) {
  return pack(
    new Document({
      styles: STYLES,
      footnotes: { 1: { children: [new Paragraph(text.footnote)] } },
      endnotes: { 1: { children: [new Paragraph(text.endnote)] } },
      sections: [
        {
          children: [
            new Paragraph({
              children: [new TextRun(text.noted[0]), new FootnoteReferenceRun(1), new TextRun(text.noted[1]), new EndnoteReferenceRun(1)],
            }),
            ...text.quotes.map((quote) => styled('Quote', quote)),
            styled('Code', 'let a = 1'),
            styled('Code', 'let b = 2'),
            ...rest,
          ],
        },
      ],
    }),
  )
}

// A footnote and an endnote, two quote paragraphs, two code lines, a nested list, and one
// picture three times: alone, in a table cell and again.
export function notesDocx() {
  return notesDocument({ noted: ['Noted', ' twice'], footnote: 'Foot note.', endnote: 'End note.', quotes: ['Quoted one.', 'Quoted two.'] }, [
    new Paragraph({ text: 'outer', bullet: { level: 0 } }),
    new Paragraph({ text: 'inner', bullet: { level: 1 } }),
    new Paragraph({ children: [picture()] }),
    new Table({ rows: [new TableRow({ children: [cell('图'), new TableCell({ children: [new Paragraph({ children: [picture()] })] })] })] }),
    new Paragraph({ children: [picture()] }),
  ])
}

// The report of the Word journeys: a heading, a line, a one-row table and a picture.
export function journeyReportDocx() {
  return pack(
    new Document({
      sections: [
        {
          children: [
            new Paragraph({ text: 'Quarterly report', heading: HeadingLevel.HEADING_1 }),
            new Paragraph('Sales went up.'),
            new Table({ rows: [new TableRow({ children: [cell('a'), cell('b')] })] }),
            new Paragraph({ children: [picture()] }),
          ],
        },
      ],
    }),
  )
}

// The notes of the Word journeys: a footnote and an endnote, two quote paragraphs, two code
// lines, and a table whose header row holds a picture.
export function journeyNotesDocx() {
  return notesDocument({ noted: ['正文', '再注'], footnote: '脚注正文', endnote: '尾注正文', quotes: ['引用一', '引用二'] }, [
    new Table({
      rows: [
        new TableRow({ children: [cell('名称'), new TableCell({ children: [new Paragraph({ children: [picture()] })] })] }),
        new TableRow({ children: [cell('甲'), cell('乙')] }),
      ],
    }),
  ])
}

// Nothing but a picture, as a scanned page is.
export function scanDocx() {
  return pack(new Document({ sections: [{ children: [new Paragraph({ children: [picture()] })] }] }))
}

export function textDocx(length) {
  return pack(new Document({ sections: [{ children: [new Paragraph('x'.repeat(length))] }] }))
}

// The picture of scanDocx declared as an EMF file, a type that is not stored.
export async function emfDocx() {
  const zip = await JSZip.loadAsync(await scanDocx())
  const media = Object.keys(zip.files).find((name) => name.startsWith('word/media/'))
  const renamed = media.replace(/\.png$/, '.emf')
  // An EMF header record: type 1, then " EMF" at byte 40.
  const emf = new Uint8Array(88)
  emf.set([1, 0, 0, 0, 88], 0)
  emf.set([0x20, 0x45, 0x4d, 0x46], 40)
  zip.file(renamed, emf)
  zip.remove(media)
  const rels = 'word/_rels/document.xml.rels'
  const relName = media.slice('word/'.length)
  zip.file(rels, (await zip.file(rels).async('string')).replaceAll(relName, renamed.slice('word/'.length)))
  const types = '[Content_Types].xml'
  const typesXml = await zip.file(types).async('string')
  zip.file(types, typesXml.replace('<Default ', '<Default Extension="emf" ContentType="image/x-emf"/><Default '))
  return zip.generateAsync({ type: 'uint8array' })
}

// A Word file whose main part declares nested entities (kept small: the guard must refuse the
// declaration, not survive its expansion).
export async function entityDocx(encoding = 'utf-8') {
  const zip = await JSZip.loadAsync(await textDocx(3))
  const part = 'word/document.xml'
  const xml = (await zip.file(part).async('string')).replace(
    /^(<\?xml[^>]*\?>)?/,
    '$1<!DOCTYPE w:document [<!ENTITY a "lol"><!ENTITY b "&a;&a;&a;"><!ENTITY c "&b;&b;&b;">]>',
  )
  const bytes = encoding === 'utf-8' ? xml : new Uint8Array([0xff, 0xfe, ...Array.from(xml).flatMap((c) => [c.charCodeAt(0) & 0xff, c.charCodeAt(0) >> 8])])
  zip.file(part, bytes)
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
}

// A Word file with one more part, `name`, holding XML that declares nested entities: a name
// without .xml that the package's relationships could still point a reader to.
export async function entityPartDocx(name) {
  const zip = await JSZip.loadAsync(await textDocx(3))
  zip.file(name, '<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "lol"><!ENTITY b "&a;&a;">]><w:document/>')
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
}

// A Word file with a part that inflates to far more than the file (8 MiB of spaces).
export async function bombDocx() {
  const zip = await JSZip.loadAsync(await textDocx(3))
  zip.file('word/padding.xml', ' '.repeat(8 * 1024 * 1024))
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
}

// A Word file whose part `name` declares `declared` bytes, in its local header and in the
// central directory, whatever it really holds.
export function withDeclaredSize(zipBytes, name, declared) {
  const out = zipBytes.slice()
  const view = new DataView(out.buffer)
  const wanted = new TextEncoder().encode(name)
  const nameAt = (at, length) => length === wanted.length && wanted.every((c, i) => out[at + i] === c)
  for (let at = 0; at + 46 < out.length; at++) {
    const sig = view.getUint32(at, true)
    if (sig === 0x04034b50 && nameAt(at + 30, view.getUint16(at + 26, true))) view.setUint32(at + 22, declared, true)
    if (sig === 0x02014b50 && nameAt(at + 46, view.getUint16(at + 28, true))) view.setUint32(at + 24, declared, true)
  }
  return out
}

// A Word file whose 1 MiB part declares 10 bytes.
export async function understatedDocx() {
  const zip = await JSZip.loadAsync(await textDocx(3))
  zip.file('word/padding.bin', 'a'.repeat(1024 * 1024))
  return withDeclaredSize(await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }), 'word/padding.bin', 10)
}

// A Word file carrying an SVG picture whose text has a document type, as drawing programs write.
export async function svgMediaDocx() {
  const zip = await JSZip.loadAsync(await textDocx(3))
  zip.file('word/media/image9.svg', '<?xml version="1.0"?><!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "x"><svg/>')
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })
}

const NESTED_ENTITIES = '<!DOCTYPE x [<!ENTITY a "lol"><!ENTITY b "&a;&a;&a;"><!ENTITY c "&b;&b;&b;">]>'
const withEntities = (xml) => xml.replace(/^(<\?xml[^>]*\?>)?/, `$1${NESTED_ENTITIES}`)
const deflated = (zip) => zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' })

// Each local header (30 bytes and its name) and central directory entry (46 bytes and its name)
// of the archive, with the name.
function headers(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
  const found = []
  for (let at = 0; at + 30 < bytes.length; at++) {
    const sig = view.getUint32(at, true)
    const central = sig === 0x02014b50
    if (sig !== 0x04034b50 && !central) continue
    const nameAt = at + (central ? 46 : 30)
    const length = view.getUint16(at + (central ? 28 : 26), true)
    found.push({ at, central, nameAt, name: new TextDecoder().decode(bytes.subarray(nameAt, nameAt + length)), view })
  }
  return found
}

// The package with its main part `main` moved to `name` (its relationships and content type
// follow it) and declaring nested entities: a reader follows the package's relationships to it.
async function renamedMain(base, main, name) {
  const zip = await JSZip.loadAsync(base)
  const xml = withEntities(await zip.file(main).async('string'))
  zip.remove(main)
  zip.file(name, xml)
  const relsOf = (part) => part.replace(/([^/]+)$/, '_rels/$1.rels')
  const partRels = zip.file(relsOf(main))
  if (partRels) {
    zip.file(relsOf(name), await partRels.async('string'))
    zip.remove(relsOf(main))
  }
  for (const [part, from, to] of [['_rels/.rels', main, name], ['[Content_Types].xml', `/${main}`, `/${name}`]])
    zip.file(part, (await zip.file(part).async('string')).replaceAll(from, to))
  return deflated(zip)
}

// The main part declares nested entities and the central directory names it as a picture
// (`.svg`, same length), while its local header keeps its own name.
async function disguisedMain(base, main) {
  const zip = await JSZip.loadAsync(base)
  zip.file(main, withEntities(await zip.file(main).async('string')))
  const bytes = await deflated(zip)
  const entry = headers(bytes).find((h) => h.central && h.name === main)
  bytes.set(new TextEncoder().encode(main.replace(/\.xml$/, '.svg')), entry.nameAt)
  return bytes
}

// The local header of `main` declares another size than the central directory.
async function resizedMain(base, main) {
  const bytes = (await JSZip.loadAsync(base).then(deflated)).slice()
  const local = headers(bytes).find((h) => !h.central && h.name === main)
  local.view.setUint32(local.at + 22, local.view.getUint32(local.at + 22, true) + 4096, true)
  return bytes
}

// A part declaring nested entities whose local entry stands in the archive while the central
// directory does not list it.
async function hiddenPart(base, main) {
  const zip = await JSZip.loadAsync(base)
  const hidden = main.replace(/[^/]+$/, 'hidden.xml')
  zip.file(hidden, withEntities('<?xml version="1.0"?><x/>'))
  const bytes = await deflated(zip)
  const all = headers(bytes)
  const entry = all.find((h) => h.central && h.name === hidden)
  const next = all.find((h) => h.central && h.at > entry.at)
  const view = new DataView(bytes.buffer)
  const end = bytes.length - 22
  const cut = (next ? next.at : end) - entry.at
  const out = new Uint8Array(bytes.length - cut)
  out.set(bytes.subarray(0, entry.at))
  out.set(bytes.subarray(entry.at + cut), entry.at)
  const outView = new DataView(out.buffer)
  const eocd = out.length - 22
  outView.setUint16(eocd + 8, view.getUint16(end + 8, true) - 1, true)
  outView.setUint16(eocd + 10, view.getUint16(end + 10, true) - 1, true)
  outView.setUint32(eocd + 12, view.getUint32(end + 12, true) - cut, true)
  return out
}

// Office files that a guard deciding by the central directory's names alone lets through to a
// reader, built from the package `base` whose main part is `main`: [what it is, its bytes, the
// guard's refusal].
export function hostileArchives(base, main) {
  const ext = main.startsWith('word/') ? 'docx' : 'xlsx'
  return [
    [`${ext}: nested entities in a main part named .svg`, () => renamedMain(base, main, main.replace(/\.xml$/, '.svg')), 'doctype'],
    [`${ext}: nested entities in a main part named .html`, () => renamedMain(base, main, main.replace(/\.xml$/, '.html')), 'doctype'],
    [`${ext}: a central directory naming the main part as a picture`, () => disguisedMain(base, main), 'mismatch'],
    [`${ext}: a local header declaring other sizes`, () => resizedMain(base, main), 'mismatch'],
    [`${ext}: a local entry the directory does not list`, () => hiddenPart(base, main), 'mismatch'],
  ]
}

// The hostile Word files, built from a three-paragraph document.
export async function hostileDocxFiles() {
  return hostileArchives(await textDocx(3), 'word/document.xml')
}
