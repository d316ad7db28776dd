// Error messages of the rich-text editor's library may end in a JSON dump of a document node
// (at times the whole document), and a stack may repeat the message: the error log keeps the
// error, not the document. A node is JSON with "text" or "children"; a dump holds no raw line
// break, so each line is cut on its own. Other records in a message stay.
const NODE_DUMP = /(\s)(?=\{"|\[\{)[^\n]*"(?:text|children)":[^\n]*/g

export function withoutDocumentDump(text: string): string {
  return text.replace(NODE_DUMP, '$1{…}')
}
