// A flat colour, depth-tested and written as the defaults have it.
Shader "Checks/Opaque" {
Properties {
	_Color ("Color", Color) = (1,1,1,1)
}
SubShader {
	Pass {
		Lighting Off
		Color [_Color]
	}
}
}
