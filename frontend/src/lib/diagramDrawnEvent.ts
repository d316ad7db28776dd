// Raised (bubbling) by a diagram the page draws into a preview after the editor package's own
// pass over its diagrams: the package, as patched at build time, gives it the hover tools (copy,
// zoom) that pass gives the diagrams it finds.
export const DIAGRAM_DRAWN_EVENT = 'tv-diagram-drawn'
