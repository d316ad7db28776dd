// Drawn diagrams kept by the host across starts, so that a start showing a diagram drawn before
// shows the kept drawing without loading the diagram package. A drawing is kept by everything it
// depends on (the package's version, the window's drawing settings and the diagram's source):
// any change of them is a new drawing. A failure of the host is a diagram not kept.
import { keepDiagram, readKeptDiagram } from '@/native/commands'
import { WINDOW_DIAGRAM_SETTINGS } from '../render/exportDiagramLook'

// Stands for the drawing's own id in a kept drawing (its styles name it): each showing gets a
// fresh one, so two drawings in the page never share an id.
const KEPT_ID = 'tv-kept-diagram'

export function diagramMaterial(source: string): string {
  return `${__DIAGRAM_PACKAGE_VERSION__}\n${JSON.stringify(WINDOW_DIAGRAM_SETTINGS)}\n${source}`
}

// `id` wherever it stands, alone or as the start of the ids made from it, but not as the start
// of a longer number (id 1 in id 12).
const idPattern = (id: string) => new RegExp(`${id}(?!\\d)`, 'g')

// The kept drawing of `source` with `id` as its id, or null.
export async function keptDiagram(source: string, id: string): Promise<string | null> {
  try {
    const svg = await readKeptDiagram(diagramMaterial(source))
    return svg === null ? null : svg.replace(idPattern(KEPT_ID), id)
  } catch {
    return null
  }
}

// Keeps `svg`, the drawing of `source` made with the id `id`.
export function keepDrawnDiagram(source: string, id: string, svg: string): void {
  keepDiagram(diagramMaterial(source), svg.replace(idPattern(id), KEPT_ID)).catch(() => {})
}
