// Small Word files for the import tests, made with the docx library so that no binary file is
// committed.
import {
  AlignmentType,
  Document,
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

async function pack(doc: Document): Promise<Uint8Array> {
  return new Uint8Array(await Packer.toArrayBuffer(doc))
}

const cell = (text: string) => new TableCell({ children: [new Paragraph(text)] })

// A heading, coloured and centred text, a footnote, a table without a header row (one cell
// empty), a picture, and a script link beside a web link.
export function reportDocx(): Promise<Uint8Array> {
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

// Nothing but a picture, as a scanned page is.
export function scanDocx(): Promise<Uint8Array> {
  return pack(new Document({ sections: [{ children: [new Paragraph({ children: [picture()] })] }] }))
}

export function textDocx(length: number): Promise<Uint8Array> {
  return pack(new Document({ sections: [{ children: [new Paragraph('x'.repeat(length))] }] }))
}

// The picture of scanDocx declared as an EMF file, a type that is not stored.
export async function emfDocx(): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(await scanDocx())
  const media = Object.keys(zip.files).find((name) => name.startsWith('word/media/'))!
  const renamed = media.replace(/\.png$/, '.emf')
  zip.file(renamed, await zip.file(media)!.async('uint8array'))
  zip.remove(media)
  const rels = 'word/_rels/document.xml.rels'
  const relName = media.slice('word/'.length)
  zip.file(rels, (await zip.file(rels)!.async('string')).replaceAll(relName, renamed.slice('word/'.length)))
  const types = '[Content_Types].xml'
  const typesXml = await zip.file(types)!.async('string')
  zip.file(types, typesXml.replace('<Default ', '<Default Extension="emf" ContentType="image/x-emf"/><Default '))
  return zip.generateAsync({ type: 'uint8array' })
}
