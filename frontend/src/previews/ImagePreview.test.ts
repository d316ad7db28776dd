import { afterEach, describe, expect, it } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { vTip } from '@/ui/tip'
import ImagePreview from './ImagePreview.vue'

let wrapper: VueWrapper | undefined
afterEach(() => wrapper?.unmount())

describe('ImagePreview', () => {
  it('names the picture by its file name', async () => {
    setActivePinia(createPinia())
    wrapper = mount(ImagePreview, { props: { path: '/w/pics/cat photo.png' }, global: { directives: { tip: vTip } } })
    expect(wrapper.find('img.tv-image').attributes('alt')).toBe('cat photo.png')
    await wrapper.setProps({ path: '/w/dog.jpg' })
    expect(wrapper.find('img.tv-image').attributes('alt')).toBe('dog.jpg')
  })
})
