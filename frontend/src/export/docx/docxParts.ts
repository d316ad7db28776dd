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

// The description as a run of small messages, so that handing it to a worker never holds the page
// for one long copy: the document without its blocks, then its blocks a few at a time (about
// `weight` parts each; a single larger block goes alone), then the end.
export type ModelPiece =
  | { kind: 'begin'; model: DocumentModel }
  | { kind: 'parts'; section: number; parts: Part[] }
  | { kind: 'end' }

export const PIECE_WEIGHT = 2000

function weightOf(p: Part): number {
  let n = 1
  for (const key of ['children', 'rows']) {
    const held = p.options[key]
    if (Array.isArray(held)) for (const child of held as Part[]) n += weightOf(child)
  }
  return n
}

export function* modelPieces(model: DocumentModel, weight = PIECE_WEIGHT): Generator<ModelPiece> {
  yield { kind: 'begin', model: { ...model, sections: model.sections.map((s) => ({ ...s, children: [] })) } }
  for (const [section, { children }] of model.sections.entries()) {
    let parts: Part[] = []
    let held = 0
    for (const child of children) {
      const w = weightOf(child)
      if (parts.length > 0 && held + w > weight) {
        yield { kind: 'parts', section, parts }
        parts = []
        held = 0
      }
      parts.push(child)
      held += w
    }
    if (parts.length > 0) yield { kind: 'parts', section, parts }
  }
  yield { kind: 'end' }
}

// Puts the pieces back together: answers the whole description at the end piece, else null.
export function assembler(): (piece: ModelPiece) => DocumentModel | null {
  let model: DocumentModel | null = null
  return (piece) => {
    if (piece.kind === 'begin') model = piece.model
    else if (!model) throw new Error('docx description piece before its beginning')
    else if (piece.kind === 'parts') model.sections[piece.section].children.push(...piece.parts)
    else return model
    return null
  }
}

export function packDocument(model: DocumentModel): Promise<Blob> {
  const sections = model.sections.map((s) => ({ ...s, children: s.children.map(revive) })) as IPropertiesOptions['sections']
  return Packer.toBlob(new Document({ ...model, sections }))
}
