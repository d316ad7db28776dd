// Settings dialog, shortcut list, About, and the store's save-failure toast.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    settings: {
      persistFailed: '设置保存失败，本次更改可能在退出后丢失',
      ptDefault: 'default · 默认',
      ptGithub: 'github · GitHub',
      ptVuepress: 'vuepress · Vue 文档',
      ptMkCute: 'mk-cute · 可爱',
      ptSmartBlue: 'smart-blue · 蓝调',
      ptCyanosis: 'cyanosis · 掘金深蓝',
      ptWin: 'win · Windows 风',
    },
  },
  en: {
    settings: {
      persistFailed: 'Failed to save settings; these changes may be lost after exiting',
      ptDefault: 'default · Default',
      ptGithub: 'github · GitHub',
      ptVuepress: 'vuepress · Vue Docs',
      ptMkCute: 'mk-cute · Cute',
      ptSmartBlue: 'smart-blue · Blue',
      ptCyanosis: 'cyanosis · Juejin Dark Blue',
      ptWin: 'win · Windows Style',
    },
  },
}

export default pack
