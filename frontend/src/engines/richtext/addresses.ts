// Addresses inside a rich-text document. The file keeps pictures and links beside it as
// "./" + a path relative to its folder (other local files as their full path); the editor shows
// them through the local-file endpoint.
import { parentPath, resolveRelativePath } from '@/lib/paths'
import { convertFileSrc } from '@/shell'

const KEPT_SCHEMES = /^(https?|data|asset|blob):/i
const ENDPOINT_ADDRESS = /asset:\/\/localhost(\/[^"'\s<>]*)/g
const LOCAL_ATTRIBUTE = /\b(src|href)=(["'])(\.\/|\/(?!\/))(.*?)\2/g

// The folder of the document; null for an untitled one.
export function documentFolder(docPath: string | null | undefined): string | null {
  return (docPath && parentPath(docPath)) || null
}

function decodeEntities(value: string): string {
  return value.replace(/&(amp|lt|gt|quot|#39|#x27);/g, (_, name: string) =>
    name === 'amp' ? '&' : name === 'lt' ? '<' : name === 'gt' ? '>' : name === 'quot' ? '"' : "'",
  )
}

const ENTITY: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

function escapeAttribute(value: string): string {
  return value.replace(/[&<>"']/g, (c) => ENTITY[c])
}

// One address as the editor can load it. Web, data, endpoint and blob addresses stay; a full
// path ("/…", not "//…") always goes through the endpoint; a relative one only with a folder.
export function toLoadable(address: string, folder: string | null): string {
  const value = address.trim()
  if (KEPT_SCHEMES.test(value)) return value
  if (value.startsWith('/')) return value.startsWith('//') ? value : convertFileSrc(value)
  if (!folder) return value
  return convertFileSrc(resolveRelativePath(folder, value))
}

// The stored HTML as shown: every src and href that is relative ("./…") or a full path becomes
// loadable.
export function toDisplay(html: string, folder: string | null): string {
  return html.replace(LOCAL_ATTRIBUTE, (whole, name: string, quote: string, lead: string, rest: string) => {
    if (lead === './' && !folder) return whole
    const loadable = toLoadable(decodeEntities(lead + rest), folder)
    return `${name}=${quote}${escapeAttribute(loadable)}${quote}`
  })
}

// The shown HTML as stored: endpoint addresses go back to paths, "./" + the rest for files under
// the folder (a whole component: /n/docs2 is not under /n/docs), the full path otherwise. An
// address that cannot be decoded stays. Without a folder nothing changes.
export function toStored(html: string, folder: string | null): string {
  if (!folder) return html
  const prefix = folder.endsWith('/') ? folder : folder + '/'
  return html.replace(ENDPOINT_ADDRESS, (whole, encoded: string) => {
    let path: string
    try {
      path = decodeURIComponent(encoded)
    } catch {
      return whole
    }
    const stored = path.startsWith(prefix) && path.length > prefix.length ? './' + path.slice(prefix.length) : path
    return escapeAttribute(stored)
  })
}
