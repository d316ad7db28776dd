// The rich-text editor bundles Prism, which would highlight every code block of the page as
// soon as it loads. Imported before any editor module, this keeps it to explicit calls.
const w = window as unknown as { Prism?: { manual?: boolean } }
w.Prism = Object.assign(w.Prism ?? {}, { manual: true })

export {}
