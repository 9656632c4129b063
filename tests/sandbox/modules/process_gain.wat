  (func (export "tmb_process") (param $n i32) (local $i i32) (local $at i32)
    (block $done (loop $next
      (br_if $done (i32.ge_u (local.get $i) (local.get $n)))
      (local.set $at (i32.add (i32.const @BUF_L@) (i32.shl (local.get $i) (i32.const 2))))
      (f32.store (local.get $at) (f32.mul (f32.load (local.get $at)) (global.get $gain)))
      (local.set $at (i32.add (i32.const @BUF_R@) (i32.shl (local.get $i) (i32.const 2))))
      (f32.store (local.get $at) (f32.mul (f32.load (local.get $at)) (global.get $gain)))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br $next))))
