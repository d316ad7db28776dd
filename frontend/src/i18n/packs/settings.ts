// Settings dialog, shortcut list, About, and the store's save-failure toast.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    settings: {
      persistFailed: '设置保存失败，本次更改可能在退出后丢失',
    },
  },
  en: {
    settings: {
      persistFailed: 'Failed to save settings; these changes may be lost after exiting',
    },
  },
}

export default pack
