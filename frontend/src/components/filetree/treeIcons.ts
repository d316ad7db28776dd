// The icons of tree rows: drawn once into a sprite that the tree holds, and referenced by id from
// every row (a row's icon is then two elements instead of a whole drawing). Files get theirs by
// category; sound files get their own media icon.
import type { Component } from 'vue'
import {
  ChevronDown,
  ChevronRight,
  File,
  FileArchive,
  FileCodeCorner,
  FileHeadphone,
  FileImage,
  FilePlay,
  FileSpreadsheet,
  FileText,
  FileTypeCorner,
  Folder,
  FolderOpen,
  Presentation,
} from '@lucide/vue'
import { type FileCategory, fileCategory } from '@/lib/fileCategory'

export const TREE_ICONS = {
  'chevron-down': ChevronDown,
  'chevron-right': ChevronRight,
  folder: Folder,
  'folder-open': FolderOpen,
  'file-text': FileText,
  'file-code-corner': FileCodeCorner,
  'file-type-corner': FileTypeCorner,
  'file-spreadsheet': FileSpreadsheet,
  presentation: Presentation,
  'file-image': FileImage,
  'file-headphone': FileHeadphone,
  'file-play': FilePlay,
  'file-archive': FileArchive,
  file: File,
} satisfies Record<string, Component>

export type TreeIcon = keyof typeof TREE_ICONS

export const treeIconId = (icon: TreeIcon) => `tv-tree-icon-${icon}`

const SOUND = /\.(mp3|wav|ogg|flac)$/i

const BY_CATEGORY: Record<FileCategory, TreeIcon> = {
  md: 'file-text',
  text: 'file-text',
  code: 'file-code-corner',
  doc: 'file-type-corner',
  pdf: 'file-type-corner',
  sheet: 'file-spreadsheet',
  slide: 'presentation',
  image: 'file-image',
  media: 'file-play',
  archive: 'file-archive',
  other: 'file',
}

export function fileIcon(name: string): { icon: TreeIcon; category: FileCategory } {
  const category = fileCategory(name)
  const icon = category === 'media' && SOUND.test(name) ? 'file-headphone' : BY_CATEGORY[category]
  return { icon, category }
}
