// Messages of the editing engines.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    engine: {
      exitSplit: '退出分栏（{k}）',
      splitPreview: '分栏预览（{k}）',
      saveImgFirst: '请先保存文档（{mod}+S），再粘贴/插入图片',
      imgSaveFail: '图片保存失败：{msg}',
      openUrlFail: '浏览器打开失败：{url}',
      noJumpLink: '应用内不跳转该链接：{href}',
      exportPreviewMissing: '导出预览体未就绪（export-pdf-preview 缺失）',
      imgBroken: '图片加载失败',
      enterEdit: '切换为编辑态（{k}）',
      enterRead: '切换为阅读态（{k}）',
      pageFullscreen: '全屏（F11）',
      exitPageFullscreen: '退出全屏（F11）',
      createdQd: '已新建 .qd 富文本文档',
      sourceLabel: '源码编辑区',
      qdReadOnly: '编辑器无法载入这份文档，已以只读方式显示',
    },
  },
  en: {
    engine: {
      exitSplit: 'Exit split ({k})',
      splitPreview: 'Split preview ({k})',
      saveImgFirst: 'Save the document first ({mod}+S) before pasting/inserting images',
      imgSaveFail: 'Failed to save image: {msg}',
      openUrlFail: 'Failed to open in browser: {url}',
      noJumpLink: 'This link is not opened in-app: {href}',
      exportPreviewMissing: 'Export preview is not ready (export-pdf-preview missing)',
      imgBroken: 'Image failed to load',
      enterEdit: 'Switch to edit ({k})',
      enterRead: 'Switch to reading ({k})',
      pageFullscreen: 'Fullscreen (F11)',
      exitPageFullscreen: 'Exit fullscreen (F11)',
      createdQd: 'New .qd rich text document created',
      sourceLabel: 'Source editor',
      qdReadOnly: 'The editor could not load this document; it is shown read-only',
    },
  },
}

export default pack
