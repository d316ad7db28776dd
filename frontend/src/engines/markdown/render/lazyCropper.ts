// The picture cropper and its stylesheet load when the package's crop dialog first gets a
// picture, not with the Markdown engine. `LazyCropper` stands in for the cropper's class where the
// package expects one (without it the package would fetch its own copy from a public address):
// it makes the real cropper on the same element once the module has arrived.
import type Cropper from 'cropperjs'

type CropperClass = typeof Cropper

let loading: Promise<CropperClass> | null = null

function loadCropper(): Promise<CropperClass> {
  loading ??= Promise.all([import('cropperjs'), import('cropperjs/dist/cropper.css')]).then(
    ([module]) => module.default,
    (error: unknown) => {
      // The next picture tries again.
      loading = null
      throw error
    },
  )
  return loading
}

// What the package calls on its cropper: made with the picture element, asked for the cropped
// canvas on confirm, cleared and destroyed when the dialog is reset.
export class LazyCropper {
  private real: Cropper | null = null
  private destroyed = false

  constructor(element: HTMLImageElement, options?: Cropper.Options<HTMLImageElement>) {
    void loadCropper()
      .then((Real) => {
        if (!this.destroyed) this.real = new Real(element, options)
      })
      .catch(() => undefined)
  }

  // Null until the cropper is ready, as the real one answers before its picture has loaded.
  getCroppedCanvas(options?: Cropper.GetCroppedCanvasOptions): HTMLCanvasElement | null {
    return this.real?.getCroppedCanvas(options) ?? null
  }

  clear(): this {
    this.real?.clear()
    return this
  }

  destroy(): this {
    this.destroyed = true
    this.real?.destroy()
    this.real = null
    return this
  }
}
