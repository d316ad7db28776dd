// Buttons and close label of the dialog, and the texts of the command error codes.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    dialog: {
      confirm: '确定',
      cancel: '取消',
      close: '关闭',
      error: {
        notFound: '路径不存在',
        permissionDenied: '没有权限',
        io: '磁盘读写失败',
        encoding: '编码错误',
        invalidArg: '参数无效',
        conflict: '名称冲突',
        cancelled: '操作已取消',
        unsupported: '不支持的操作',
        internal: '内部错误',
        unknown: '未知错误',
        noDefaultProgram: '没有为此类文件设置默认程序',
      },
    },
  },
  en: {
    dialog: {
      confirm: 'OK',
      cancel: 'Cancel',
      close: 'Close',
      error: {
        notFound: 'Path not found',
        permissionDenied: 'Permission denied',
        io: 'Disk read/write failed',
        encoding: 'Encoding error',
        invalidArg: 'Invalid argument',
        conflict: 'Name conflict',
        cancelled: 'Operation cancelled',
        unsupported: 'Unsupported operation',
        internal: 'Internal error',
        unknown: 'Unknown error',
        noDefaultProgram: 'No program is set to open this type of file',
      },
    },
  },
}

export default pack
