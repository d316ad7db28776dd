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
      imgBroken: '图片加载失败',
    },
  },
}

export default pack
