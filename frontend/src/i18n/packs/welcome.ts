// Welcome screens.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    welcome: {},
  },
  en: {
    welcome: {},
  },
}

export default pack
