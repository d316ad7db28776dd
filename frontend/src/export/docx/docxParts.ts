// A Word document described as plain data, so that it can be handed to a worker and packed there:
// each paragraph, run, link, picture and table is its kind and the options the docx library's
// constructor takes, with the parts it holds under `children` (a table's rows under `rows`).
import { Document, ExternalHyperlink, FootnoteReferenceRun, ImageRun, Packer, Paragraph, Table, TableCell, TableRow, TextRun, type IPropertiesOptions } from 'docx'

const MAKERS = { Paragraph, TextRun, ImageRun, ExternalHyperlink, FootnoteReferenceRun, Table, TableRow, TableCell }

export type PartKind = keyof typeof MAKERS

export interface Part {
  kind: PartKind
  options: Record<string, unknown>
}

export const part = (kind: PartKind, options: Record<string, unknown>): Part => ({ kind, options })

// The document's options with its one section's children as parts.
export type DocumentModel = Omit<IPropertiesOptions, 'sections'> & {
  sections: Array<Omit<IPropertiesOptions['sections'][number], 'children'> & { children: Part[] }>
}

function revive(p: Part): unknown {
  const options = { ...p.options }
  for (const key of ['children', 'rows'])
    if (Array.isArray(options[key])) options[key] = (options[key] as Part[]).map(revive)
  const Maker = MAKERS[p.kind] as unknown as new (o: unknown) => unknown
  return new Maker(options)
}

export function packDocument(model: DocumentModel): Promise<Blob> {
  const sections = model.sections.map((s) => ({ ...s, children: s.children.map(revive) })) as IPropertiesOptions['sections']
  return Packer.toBlob(new Document({ ...model, sections }))
}
