// Toolbar tips of the Markdown editor in both languages, with the shortcut written the way the
// platform writes it (Ctrl+B, or ⌘B on a Mac).
import { isMac } from '@/lib/platform'

type Keys = { mod?: boolean; alt?: boolean; shift?: boolean; key: string }

// [tip key, zh-CN name, en-US name, shortcut]
const TIPS: [string, string, string, Keys][] = [
  ['bold', '加粗', 'Bold', { mod: true, key: 'B' }],
  ['underline', '下划线', 'Underline', { mod: true, key: 'U' }],
  ['italic', '斜体', 'Italic', { mod: true, key: 'I' }],
  ['strikeThrough', '删除线', 'Strikethrough', { mod: true, shift: true, key: 'S' }],
  ['title', '标题', 'Heading', { mod: true, key: '1~6' }],
  ['sup', '上标', 'Superscript', { mod: true, key: '↑' }],
  ['sub', '下标', 'Subscript', { mod: true, key: '↓' }],
  ['unorderedList', '无序列表', 'Bullet list', { mod: true, shift: true, key: 'U' }],
  ['codeRow', '行内代码', 'Inline code', { mod: true, alt: true, key: 'C' }],
  ['code', '块级代码', 'Code block', { mod: true, shift: true, key: 'C' }],
  ['link', '链接', 'Link', { mod: true, key: 'K' }],
  ['image', '图片', 'Image', { mod: true, shift: true, key: 'I' }],
  ['table', '表格', 'Table', { mod: true, alt: true, shift: true, key: 'T' }],
  ['revoke', '后退', 'Undo', { mod: true, key: 'Z' }],
  ['next', '前进', 'Redo', { mod: true, key: 'Y' }],
  ['save', '保存', 'Save', { mod: true, key: 'S' }],
  ['pageFullscreen', '页面全屏', 'Page fullscreen', { key: 'F11' }],
]

// "Ctrl+Alt+Shift+T" on other platforms; on a Mac the symbols in the order ⌥⇧⌘ ("⌥⇧⌘T"), which
// is how these tips write them (the menus use their own order).
export function shortcutLabel(keys: Keys, mac: boolean): string {
  if (mac) return (keys.alt ? '⌥' : '') + (keys.shift ? '⇧' : '') + (keys.mod ? '⌘' : '') + keys.key
  return (keys.mod ? 'Ctrl+' : '') + (keys.alt ? 'Alt+' : '') + (keys.shift ? 'Shift+' : '') + keys.key
}

export function toolbarTips(lang: 'zh-CN' | 'en-US', mac = isMac): Record<string, string> {
  const tips: Record<string, string> = {}
  for (const [key, zh, en, keys] of TIPS) tips[key] = `${lang === 'zh-CN' ? zh : en} ${shortcutLabel(keys, mac)}`
  return tips
}
