// The statistics page's figures, read without the scheduler (the page stays
// small: it carries its chart library already).
import { platform } from '../../framework/platform/index.js'
import { accountIfKnown } from './account.js'
import { journalFigures as figuresOf } from './store.js'

export async function journalFigures() {
  const account = await accountIfKnown()
  return account ? figuresOf(account, platform.now()) : null
}
