// Badge, colour tone and kind label of a file on the desk.
import { type FileCategory, fileCategory } from '@/lib/fileCategory'

export type Tone = 'md' | 'qd' | 'code' | 'doc' | 'sheet' | 'pdf' | 'img' | 'other'

export interface FileBadge {
  badge: string
  tone: Tone
  kindKey: string
}

const KIND_KEYS: Record<FileCategory, string> = {
  md: 'welcome.desk.kindMd',
  text: 'welcome.desk.kindText',
  code: 'welcome.desk.kindCode',
  doc: 'welcome.desk.kindDoc',
  sheet: 'welcome.desk.kindSheet',
  slide: 'welcome.desk.kindSlide',
  pdf: 'welcome.desk.kindPdf',
  image: 'welcome.desk.kindImage',
  media: 'welcome.desk.kindMedia',
  archive: 'welcome.desk.kindArchive',
  other: 'welcome.desk.kindOther',
}

const FIXED: Partial<Record<FileCategory, [string, Tone]>> = {
  md: ['MD', 'md'],
  doc: ['DOC', 'doc'],
  sheet: ['XLS', 'sheet'],
  slide: ['PPT', 'other'],
  pdf: ['PDF', 'pdf'],
  image: ['IMG', 'img'],
  media: ['MED', 'other'],
  archive: ['ZIP', 'other'],
  other: ['FILE', 'other'],
}

export function extOf(name: string): string {
  const dot = name.lastIndexOf('.')
  return dot <= 0 || dot === name.length - 1 ? '' : name.slice(dot + 1).toLowerCase()
}

export function fileBadge(name: string): FileBadge {
  if (extOf(name) === 'qd') return { badge: 'QD', tone: 'qd', kindKey: 'welcome.desk.kindQd' }
  const category = fileCategory(name)
  const fixed = FIXED[category]
  if (fixed) return { badge: fixed[0], tone: fixed[1], kindKey: KIND_KEYS[category] }
  return { badge: (extOf(name) || 'txt').slice(0, 4).toUpperCase(), tone: 'code', kindKey: KIND_KEYS[category] }
}

// The last two folder names of a path, joined by " / ".
export function crumbOf(path: string): string {
  const parts = path.split(/[\\/]/).filter(Boolean)
  return parts.slice(-3, -1).join(' / ')
}
