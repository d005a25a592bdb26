// A flat colour without lighting or textures; fog, when the level has it, comes from the device's
// fixed-function pass.
Shader "Flat Color" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
}
SubShader {
	Pass {
		Lighting Off
		Color [_Color]
	}
}
}
