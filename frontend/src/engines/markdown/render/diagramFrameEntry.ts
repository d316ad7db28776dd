// The diagram frame's own copy of the diagram package (diagrams.html): it draws the exports'
// diagrams for the page, which calls `__tvDrawDiagram` on the frame's window.
import mermaid from 'mermaid'
import { drawForExport } from './exportDiagramLook'
import type { DrawDiagram } from './diagramFrame'

declare global {
  interface Window {
    __tvDrawDiagram?: DrawDiagram
  }
}

window.__tvDrawDiagram = (source) => drawForExport(mermaid, source)
