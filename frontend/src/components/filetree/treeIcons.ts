// The icon of a file row by the file's category; sound files get their own media icon.
import type { Component } from 'vue'
import {
  File,
  FileArchive,
  FileCodeCorner,
  FileHeadphone,
  FileImage,
  FilePlay,
  FileSpreadsheet,
  FileText,
  FileTypeCorner,
  Presentation,
} from 'lucide-vue-next'
import { type FileCategory, fileCategory } from '@/lib/fileCategory'

const SOUND = /\.(mp3|wav|ogg|flac)$/i

const BY_CATEGORY: Record<FileCategory, Component> = {
  md: FileText,
  text: FileText,
  code: FileCodeCorner,
  doc: FileTypeCorner,
  pdf: FileTypeCorner,
  sheet: FileSpreadsheet,
  slide: Presentation,
  image: FileImage,
  media: FilePlay,
  archive: FileArchive,
  other: File,
}

export function fileIcon(name: string): { icon: Component; category: FileCategory } {
  const category = fileCategory(name)
  const icon = category === 'media' && SOUND.test(name) ? FileHeadphone : BY_CATEGORY[category]
  return { icon, category }
}
