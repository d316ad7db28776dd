// Status bar.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    statusbar: {
      ready: '就绪',
      saving: '保存中…',
      unsaved: '未保存',
      saved: '已保存',
      noDoc: '无文档',
      wordCount: '字数 {n}',
      lineCount: '行 {n}',
      cursor: '光标 L{l}:C{c}',
      modeEdit: '仅编辑',
      modeSplit: '分栏',
      modeRead: '阅读',
    },
  },
  en: {
    statusbar: {
      ready: 'Ready',
      saving: 'Saving…',
      unsaved: 'Unsaved',
      saved: 'Saved',
      noDoc: 'No document',
      wordCount: '{n} characters',
      lineCount: '{n} lines',
      cursor: 'Cursor L{l}:C{c}',
      modeEdit: 'Edit',
      modeSplit: 'Split',
      modeRead: 'Read',
    },
  },
}

export default pack
