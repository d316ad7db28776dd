// @vitest-environment jsdom
// The picture cropper loads when the crop dialog first gets a picture: the stand-in the package
// is given makes the real cropper on the picture once it has arrived, never after a reset.
import { describe, expect, it } from 'vitest'
import { LazyCropper } from './lazyCropper'

const cropperOf = (img: HTMLImageElement) => (img as HTMLImageElement & { cropper?: unknown }).cropper
const settle = () => new Promise((resolve) => setTimeout(resolve, 50))

describe('the cropper stand-in', () => {
  it('makes the real cropper on the picture once loaded; one reset first makes none', async () => {
    const img = document.createElement('img')
    document.body.append(img)
    const cropper = new LazyCropper(img, { viewMode: 2 })
    expect(cropper.getCroppedCanvas()).toBeNull()
    await expect.poll(() => cropperOf(img)).toBeTruthy()

    const other = document.createElement('img')
    document.body.append(other)
    new LazyCropper(other).clear().destroy()
    await settle()
    expect(cropperOf(other)).toBeUndefined()
    cropper.destroy()
    expect(cropperOf(img)).toBeUndefined()
  })
})
