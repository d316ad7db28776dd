// How long the keys must pause before the source editor's edits reach what follows them. The
// split preview renders the edit after the same pause as the outline and the counts; the editor
// package, whose work on a new text costs more, waits longer.
export const SPLIT_PREVIEW_PAUSE_MS = 120
export const PACKAGE_PAUSE_MS = 300
