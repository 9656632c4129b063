  (func (export "tmb_process") (param $n i32) (result i32) (local.get $n))
