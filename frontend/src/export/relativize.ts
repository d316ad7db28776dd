// Local-file addresses of an exported page rewritten as paths: relative to the document's folder
// when the file lies inside it, else the absolute path.
const LOCAL_PREFIX = 'asset://localhost'
const LOCAL_URL = /asset:\/\/localhost(\/[^"'\s)]*)/g

export function relativizeLocalUrls(html: string, docPath: string): string {
  const cut = docPath.lastIndexOf('/')
  const base = cut > 0 ? docPath.slice(0, cut) : cut === 0 ? '' : null
  return html.replace(LOCAL_URL, (_whole, encoded: string) => {
    let path: string
    try {
      path = decodeURIComponent(encoded)
    } catch {
      return encoded
    }
    // Inside only when the path is the folder, a "/" and more: /n/docs2 is not inside /n/docs.
    if (base !== null && path.startsWith(base + '/') && path.length > base.length + 1) return urlSafe(path.slice(base.length + 1))
    return urlSafe(path)
  })
}

// A decoded name can hold a quote or "<" (a file named x" onerror=".png): those, and the
// characters that would end or re-read the address, stay percent-encoded.
function urlSafe(path: string): string {
  return path.replace(/[%"'<>#?() \t\n\r\f]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0'))
}

export const isLocalFileUrl = (url: string): boolean => url.startsWith(LOCAL_PREFIX + '/')
