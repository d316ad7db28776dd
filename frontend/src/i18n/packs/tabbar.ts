// Tab bar and its menu.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    tabbar: {
      untitled: '未保存的新文档',
      dirtyTip: '未保存',
      closeTabTip: '关闭标签',
      reload: '刷新',
      fullscreen: '全屏',
      reloadDirtyTip: '该文档有未保存的修改，刷新将从磁盘重读并丢弃这些修改。确定继续？',
      reloaded: '已从磁盘刷新',
      copyName: '复制文件名',
      renameTitle: '文件重命名',
      closeTab: '关闭标签',
      closeLeft: '关闭左侧',
      closeRight: '关闭右侧',
      closeOthers: '关闭其他',
      closeAll: '关闭全部',
      newNamePlaceholder: '新名称',
      copied: '已复制文件名',
      copyFail: '复制失败',
    },
  },
  en: {
    tabbar: {
      untitled: 'Unsaved new doc',
      dirtyTip: 'Unsaved',
      closeTabTip: 'Close tab',
      reload: 'Reload',
      fullscreen: 'Fullscreen',
      reloadDirtyTip: 'This document has unsaved changes. Reloading will discard them and re-read from disk. Continue?',
      reloaded: 'Reloaded from disk',
      copyName: 'Copy file name',
      renameTitle: 'Rename file',
      closeTab: 'Close tab',
      closeLeft: 'Close left',
      closeRight: 'Close right',
      closeOthers: 'Close others',
      closeAll: 'Close all',
      newNamePlaceholder: 'New name',
      copied: 'File name copied',
      copyFail: 'Copy failed',
    },
  },
}

export default pack
