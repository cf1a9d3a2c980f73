// The learner's own calls: the user record, profile changes, sign-out, the
// mine menus and the order list.
import { callApi } from './call.js'
import { isRecord } from '../values.js'

// The user's details as { ok, userInfo, envelope }. The record is
// `user_info`, else `data`, else the answer itself; an answer that carries
// user fields counts as success even without a code.
export async function userDetail() {
  const envelope = await callApi('users/detail', {}, { method: 'GET' })
  const data = envelope.answer
  let userInfo = data
  if (isRecord(data.user_info)) userInfo = data.user_info
  else if (isRecord(data.data)) userInfo = data.data
  const ok = envelope.ok || ['user_info', 'nickname', 'uid', 'id'].some((name) => name in data)
  return { ok, userInfo, envelope }
}

// The profile fields the service takes, each in the form it reads.
export function updateProfile(fields = {}) {
  const sent = {
    nickname: String(fields.nickname ?? ''),
    sex: Number(fields.sex) || 0,
    unit: String(fields.unit ?? ''),
    school: String(fields.school ?? ''),
    department: String(fields.department ?? ''),
  }
  return callApi('users/update', sent)
}

export const logout = () => callApi('users/logout', {})

// The two mine menus as { ok, lists: { menu1, menu2 }, envelope }, read
// under `data` when that is a record and else at the top level (this
// endpoint puts `data` first); non-empty lists count as success without a
// code.
export async function mineMenus() {
  const envelope = await callApi('home_uni/menu', {}, { method: 'GET' })
  const data = envelope.answer
  const source = isRecord(data.data) ? data.data : data
  const lists = { menu1: source.menu1, menu2: source.menu2 }
  const filled = Object.values(lists).some((list) => Array.isArray(list) && list.length > 0)
  return { ok: envelope.ok || filled, lists, envelope }
}

// One page of the learner's orders.
export const orders = (params, page) => callApi('orders/list_v4', { ...params, page })
