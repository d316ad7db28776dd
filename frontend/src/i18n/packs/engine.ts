// Messages of the editing engines.
import type { Pack } from '../types'

const pack: Pack = {
  zh: {
    engine: {},
  },
  en: {
    engine: {},
  },
}

export default pack
